<?xml version="1.0" encoding="utf-8"?>
<!DOCTYPE TS>
<TS version="2.1" language="de_DE">
<context>
    <name>CommandLine</name>
    <message>
        <source>Unexpected argument &apos;%1&apos;.</source>
        <translation>Unerwartetes Argument „%1“.</translation>
    </message>
    <message>
        <source>cannot write to standard output: %1</source>
        <translation>kann nicht auf die Standardausgabe schreiben: %1</translation>
    </message>
    <message>
        <source>Shows this help and exits.</source>
        <translation>Zeigt diese Hilfe und beendet das Programm.</translation>
    </message>
    <message>
        <source>Shows the version and exits.</source>
        <translation>Zeigt die Version und beendet das Programm.</translation>
    </message>
    <message>
        <source>Usage: %1 [options]</source>
        <translation>Aufruf: %1 [Optionen]</translation>
    </message>
</context>
<context>
    <name>ConflictDialog</name>
    <message>
        <source>(no value)</source>
        <translation>(kein Wert)</translation>
    </message>
    <message>
        <source>The row was changed by someone else</source>
        <translation>Die Zeile wurde von jemand anderem geändert</translation>
    </message>
    <message>
        <source>This row was not shown here before: its key was typed. Nothing has been deleted yet.</source>
        <translation>Diese Zeile wurde hier noch nicht angezeigt: ihr Schlüssel wurde eingetippt. Es wurde noch nichts gelöscht.</translation>
    </message>
    <message>
        <source>This row was not shown here before: its key was typed. Nothing has been written yet.</source>
        <translation>Diese Zeile wurde hier noch nicht angezeigt: ihr Schlüssel wurde eingetippt. Es wurde noch nichts geschrieben.</translation>
    </message>
    <message>
        <source>Someone else changed this row after it was shown here. Nothing has been deleted yet.</source>
        <translation>Jemand anderes hat diese Zeile geändert, nachdem sie hier angezeigt wurde. Es wurde noch nichts gelöscht.</translation>
    </message>
    <message>
        <source>Someone else changed this row after it was shown here. Nothing has been written yet.</source>
        <translation>Jemand anderes hat diese Zeile geändert, nachdem sie hier angezeigt wurde. Es wurde noch nichts geschrieben.</translation>
    </message>
    <message>
        <source>Column</source>
        <translation>Spalte</translation>
    </message>
    <message>
        <source>As you saw it</source>
        <translation>Wie Sie sie gesehen haben</translation>
    </message>
    <message>
        <source>Now in the database</source>
        <translation>Jetzt in der Datenbank</translation>
    </message>
    <message>
        <source>Yours</source>
        <translation>Ihre Eingabe</translation>
    </message>
    <message>
        <source>Delete anyway</source>
        <translation>Trotzdem löschen</translation>
    </message>
    <message>
        <source>Cancel</source>
        <translation>Abbrechen</translation>
    </message>
    <message>
        <source>Keep mine</source>
        <translation>Meine behalten</translation>
    </message>
    <message>
        <source>Take theirs</source>
        <translation>Die andere übernehmen</translation>
    </message>
    <message>
        <source>%1 (changed)</source>
        <translation>%1 (geändert)</translation>
    </message>
    <message>
        <source>Versions of the row</source>
        <translation>Fassungen der Zeile</translation>
    </message>
</context>
<context>
    <name>Database</name>
    <message>
        <source>The database is busy: another user holds a lock on the data. Nothing was changed; try again later.
(%1)</source>
        <translation>Die Datenbank ist belegt: Ein anderer Benutzer hält eine Sperre auf den Daten. Es wurde nichts geändert; versuchen Sie es später noch einmal.
(%1)</translation>
    </message>
    <message>
        <source>the change was not made</source>
        <translation>die Änderung wurde nicht ausgeführt</translation>
    </message>
    <message>
        <source>it is not known whether the change was made</source>
        <translation>es ist nicht bekannt, ob die Änderung ausgeführt wurde</translation>
    </message>
    <message>
        <source>The database server of alias &apos;%1&apos; cannot be reached; %2. Try again later.
(%3)</source>
        <translation>Der Datenbankserver des Alias „%1“ ist nicht erreichbar; %2. Versuchen Sie es später noch einmal.
(%3)</translation>
    </message>
    <message>
        <source>The database server of alias &apos;%1&apos; cannot be reached. Try again later.
(%2)</source>
        <translation>Der Datenbankserver des Alias „%1“ ist nicht erreichbar. Versuchen Sie es später noch einmal.
(%2)</translation>
    </message>
    <message>
        <source>The connection to the database was lost and has been restored; %1.</source>
        <translation>Die Verbindung zur Datenbank war unterbrochen und wurde wiederhergestellt; %1.</translation>
    </message>
</context>
<context>
    <name>Dyninout</name>
    <message>
        <source>the column holds binary data (%1), which an edit box cannot carry.</source>
        <translation>die Spalte enthält Binärdaten (%1), die ein Eingabefeld nicht aufnehmen kann.</translation>
    </message>
    <message>
        <source>the column holds %1 numbers, but the type letter &quot;%2&quot; quotes its values; write &quot;I&quot; or &quot;N&quot;.</source>
        <translation>die Spalte enthält Zahlen (%1), aber der Typbuchstabe „%2“ setzt ihre Werte in Anführungszeichen; schreiben Sie „I“ oder „N“.</translation>
    </message>
    <message>
        <source>the column holds %1 values, but the type letter &quot;%2&quot; writes them bare as numbers; write one that quotes them, such as &quot;S&quot;.</source>
        <translation>die Spalte enthält Werte (%1), aber der Typbuchstabe „%2“ schreibt sie ohne Anführungszeichen als Zahlen; schreiben Sie einen, der sie in Anführungszeichen setzt, etwa „S“.</translation>
    </message>
    <message>
        <source>%1 needs a value: the column cannot be left empty.</source>
        <translation>%1 braucht einen Wert: Die Spalte darf nicht leer bleiben.</translation>
    </message>
    <message>
        <source>%1 takes a whole number, and &quot;%2&quot; is not one.</source>
        <translation>%1 nimmt eine ganze Zahl auf, und „%2“ ist keine.</translation>
    </message>
    <message>
        <source>%1 takes a number, and &quot;%2&quot; is not one.</source>
        <translation>%1 nimmt eine Zahl auf, und „%2“ ist keine.</translation>
    </message>
    <message>
        <source>%1: the descriptor names no column (table.column).</source>
        <translation>%1: Die Beschreibung nennt keine Spalte (Tabelle.Spalte).</translation>
    </message>
    <message>
        <source>%1: the table %2 has no column %3.</source>
        <translation>%1: Die Tabelle %2 hat keine Spalte %3.</translation>
    </message>
    <message>
        <source>%1: the column can take a NULL, so on an empty table the key would be stored empty (MaxPlusOne makes it one above the largest value, and an empty table has none); declare the column NOT NULL.</source>
        <translation>%1: Die Spalte kann NULL aufnehmen, daher würde der Schlüssel in einer leeren Tabelle leer gespeichert (MaxPlusOne macht ihn um eins größer als den größten Wert, und eine leere Tabelle hat keinen); deklarieren Sie die Spalte als NOT NULL.</translation>
    </message>
    <message>
        <source>No row matches the key; nothing was changed.</source>
        <translation>Keine Zeile passt zum Schlüssel; es wurde nichts geändert.</translation>
    </message>
    <message>
        <source>No query runs %1 statements</source>
        <translation>Keine Abfrage führt %1-Anweisungen aus</translation>
    </message>
</context>
<context>
    <name>FormGenerator</name>
    <message>
        <source>The foreign key (%1) to %2 has more than one column; its boxes stay plain, without a lookup.</source>
        <translation>Der Fremdschlüssel (%1) auf %2 hat mehr als eine Spalte; seine Felder bleiben einfache Felder ohne Nachschlagen.</translation>
    </message>
    <message>
        <source>The column %1 names a row of %2, whose rows no editor can show; its box stays plain.</source>
        <translation>Die Spalte %1 verweist auf eine Zeile von %2, deren Zeilen kein Editor zeigen kann; ihr Feld bleibt ein einfaches Feld.</translation>
    </message>
    <message>
        <source>The column %1 names a row of %2, which has no text column to name its rows by; its box stays plain.</source>
        <translation>Die Spalte %1 verweist auf eine Zeile von %2, die keine Textspalte hat, nach der ihre Zeilen benannt werden könnten; ihr Feld bleibt ein einfaches Feld.</translation>
    </message>
    <message>
        <source>The column %1 names a row of %2, shown by its %3 beside the box. For quick lookups in a large table, make this index: %4</source>
        <translation>Die Spalte %1 verweist auf eine Zeile von %2, die neben dem Feld mit ihrer Spalte %3 gezeigt wird. Für schnelles Nachschlagen in einer großen Tabelle legen Sie diesen Index an: %4</translation>
    </message>
    <message>
        <source>For quick lookups of names that contain the text in a large table, make this index too: %1</source>
        <translation>Für schnelles Nachschlagen von Namen, die den Text enthalten, in einer großen Tabelle legen Sie auch diesen Index an: %1</translation>
    </message>
    <message>
        <source>has a space in its name</source>
        <translation>hat ein Leerzeichen im Namen</translation>
    </message>
    <message>
        <source>has a dot in its name</source>
        <translation>hat einen Punkt im Namen</translation>
    </message>
    <message>
        <source>has a control character in its name</source>
        <translation>hat ein Steuerzeichen im Namen</translation>
    </message>
    <message>
        <source>Database alias &apos;%1&apos; has no table %2</source>
        <translation>Der Datenbank-Alias „%1“ hat keine Tabelle %2</translation>
    </message>
    <message>
        <source>The table %1 %2, which the editor&apos;s column texts cannot carry.</source>
        <translation>Die Tabelle %1 %2, was die Spaltentexte des Editors nicht aufnehmen können.</translation>
    </message>
    <message>
        <source>The table name %1 is too long for the editor&apos;s column texts (%2 characters with the column&apos;s name).</source>
        <translation>Der Tabellenname %1 ist zu lang für die Spaltentexte des Editors (%2 Zeichen samt dem Namen der Spalte).</translation>
    </message>
    <message>
        <source>holds binary data (%1), which an edit box cannot carry</source>
        <translation>enthält Binärdaten (%1), die ein Eingabefeld nicht aufnehmen kann</translation>
    </message>
    <message>
        <source>is computed by the database, which takes no value for it</source>
        <translation>wird von der Datenbank berechnet, die keinen Wert für sie annimmt</translation>
    </message>
    <message>
        <source>has a name too long for a column text (%1 characters with the table&apos;s name)</source>
        <translation>hat einen zu langen Namen für einen Spaltentext (%1 Zeichen samt dem Namen der Tabelle)</translation>
    </message>
    <message>
        <source>The column %1 %2; the editor leaves it out.</source>
        <translation>Die Spalte %1 %2; der Editor lässt sie aus.</translation>
    </message>
    <message>
        <source> Adding a row will fail, since the column needs a value.</source>
        <translation> Das Hinzufügen einer Zeile wird scheitern, da die Spalte einen Wert braucht.</translation>
    </message>
    <message>
        <source>The key %1 can take a NULL (it is not declared NOT NULL): a new row&apos;s key made as its maximum plus one would be stored empty on an empty table, so the editor leaves the key to the user, who types it for each new row.</source>
        <translation>Der Schlüssel %1 kann NULL aufnehmen (er ist nicht als NOT NULL deklariert): Der Schlüssel einer neuen Zeile, gebildet als sein Maximum plus eins, würde in einer leeren Tabelle leer gespeichert; daher überlässt der Editor den Schlüssel dem Benutzer, der ihn für jede neue Zeile eingibt.</translation>
    </message>
    <message>
        <source>The column %1 holds up to %2 characters; its box carries %3.</source>
        <translation>Die Spalte %1 fasst bis zu %2 Zeichen; ihr Eingabefeld nimmt %3 auf.</translation>
    </message>
    <message>
        <source>No column of the table %1 can be carried by an edit box.</source>
        <translation>Keine Spalte der Tabelle %1 kann von einem Eingabefeld aufgenommen werden.</translation>
    </message>
    <message>
        <source>The table %1 has no primary key: the editor adds rows, but offers no Update and no Delete.</source>
        <translation>Die Tabelle %1 hat keinen Primärschlüssel: Der Editor fügt Zeilen hinzu, bietet aber kein Update und kein Delete.</translation>
    </message>
    <message>
        <source>The primary key of %1 is not wholly in the editor: it adds rows, but offers no Update and no Delete.</source>
        <translation>Der Primärschlüssel von %1 ist nicht ganz im Editor: Er fügt Zeilen hinzu, bietet aber kein Update und kein Delete.</translation>
    </message>
    <message>
        <source>The table %1.%2 is not the one that the name %2 finds (the database looks elsewhere first), and the editor's column texts name a table without its schema. Put %1 first where the database looks for tables (PostgreSQL: the search_path of the alias's user).</source>
        <translation>Die Tabelle %1.%2 ist nicht die, die der Name %2 findet (die Datenbank sucht zuerst anderswo), und die Spaltentexte des Editors nennen eine Tabelle ohne ihr Schema. Stellen Sie %1 an die erste Stelle, an der die Datenbank nach Tabellen sucht (PostgreSQL: der search_path des Benutzers des Alias).</translation>
    </message>
    <message>
        <source>%1 is a view that takes no changes: the editor shows its rows, and offers no New, Add, Update or Delete.</source>
        <translation>%1 ist eine Sicht, die keine Änderungen annimmt: Der Editor zeigt ihre Zeilen und bietet kein Neu, Hinzufügen, Ändern oder Löschen.</translation>
    </message>
    <message>
        <source>%1 is a view that takes no new rows: the editor offers no New or Add.</source>
        <translation>%1 ist eine Sicht, die keine neuen Zeilen annimmt: Der Editor bietet kein Neu und kein Hinzufügen.</translation>
    </message>
    <message>
        <source>Every column of %1 is in its primary key: the editor adds and deletes rows, and offers no Update.</source>
        <translation>Jede Spalte von %1 gehört zu ihrem Primärschlüssel: Der Editor fügt Zeilen hinzu und löscht sie, bietet aber kein Ändern.</translation>
    </message>
    <message>
        <source>The editor carries no column of %1 outside its primary key: it adds and deletes rows, and offers no Update.</source>
        <translation>Der Editor trägt keine Spalte von %1 außerhalb ihres Primärschlüssels: Er fügt Zeilen hinzu und löscht sie, bietet aber kein Ändern.</translation>
    </message>
    <message>
        <source>The view %1 has no primary key to find a row by: the editor offers no Update and no Delete.</source>
        <translation>Die Sicht %1 hat keinen Primärschlüssel, an dem eine Zeile zu finden wäre: Der Editor bietet kein Ändern und kein Löschen.</translation>
    </message>
    <message>
        <source>The table %1 has no column %2 that the editor's boxes carry, so the list cannot show it.</source>
        <translation>Die Tabelle %1 hat keine Spalte %2, die die Eingabefelder des Editors tragen, daher kann die Liste sie nicht zeigen.</translation>
    </message>
</context>
<context>
    <name>RecordEditor</name>
    <message>
        <source>The table has changed; it will be refreshed when you are done.</source>
        <translation>Die Tabelle wurde geändert; sie wird aufgefrischt, wenn Sie fertig sind.</translation>
    </message>
    <message>
        <source>The table has changed, but it could not be read again: %1</source>
        <translation>Die Tabelle wurde geändert, konnte aber nicht neu gelesen werden: %1</translation>
    </message>
</context>
<context>
    <name>TableEditor</name>
    <message>
        <source>%1 holds %2 characters, more than the 255 that its box shows. An update would cut it, so the row was not changed.</source>
        <translation>%1 enthält %2 Zeichen, mehr als die 255, die sein Eingabefeld zeigt. Ein Update würde den Wert kürzen, daher wurde die Zeile nicht geändert.</translation>
    </message>
    <message>
        <source>%1 holds up to %2 characters.</source>
        <translation>%1 fasst bis zu %2 Zeichen.</translation>
    </message>
    <message>
        <source>numbered by the database</source>
        <translation>nummeriert die Datenbank</translation>
    </message>
    <message>
        <source>the largest plus one</source>
        <translation>der größte Wert plus eins</translation>
    </message>
    <message>
        <source>filled by the database</source>
        <translation>füllt die Datenbank</translation>
    </message>
    <message>
        <source>Nothing to update: no box was changed.</source>
        <translation>Nichts zu ändern: kein Eingabefeld wurde geändert.</translation>
    </message>
    <message>
        <source>Added the row %1.</source>
        <translation>Die Zeile %1 wurde hinzugefügt.</translation>
    </message>
    <message>
        <source>Added the row.</source>
        <translation>Die Zeile wurde hinzugefügt.</translation>
    </message>
    <message>
        <source>%1 takes a date as YYYY-MM-DD, and "%2" is not one.</source>
        <translation>%1 nimmt ein Datum als JJJJ-MM-TT, und "%2" ist keines.</translation>
    </message>
    <message>
        <source>%1 takes a time of day as HH:MM or HH:MM:SS, and "%2" is not one.</source>
        <translation>%1 nimmt eine Uhrzeit als HH:MM oder HH:MM:SS, und "%2" ist keine.</translation>
    </message>
    <message>
        <source>%1 takes a date and time as YYYY-MM-DD HH:MM:SS, and "%2" is not one.</source>
        <translation>%1 nimmt Datum und Uhrzeit als JJJJ-MM-TT HH:MM:SS, und "%2" ist keines.</translation>
    </message>
    <message>
        <source>%1 keeps %2 decimals, and %3 has more: it would be rounded.</source>
        <translation>%1 speichert %2 Nachkommastellen, und %3 hat mehr: der Wert würde gerundet.</translation>
    </message>
    <message>
        <source>%1 holds up to %2 characters, and the text has %3: it would be cut.</source>
        <translation>%1 fasst bis zu %2 Zeichen, und der Text hat %3: er würde gekürzt.</translation>
    </message>
</context>
<context>
    <name>VornikpMain</name>
    <message>
        <source>Opens the record editor of the design file &lt;FILE&gt; in place of the two sample editors.</source>
        <translation>Öffnet den Datensatz-Editor der Entwurfsdatei &lt;FILE&gt; anstelle der beiden Beispiel-Editoren.</translation>
    </message>
    <message>
        <source>Writes the design of a record editor for the table TABLE of the database alias ALIAS, from the table&apos;s schema, and exits.</source>
        <translation>Schreibt den Entwurf eines Datensatz-Editors für die Tabelle TABLE des Datenbank-Alias ALIAS aus dem Schema der Tabelle und beendet das Programm.</translation>
    </message>
    <message>
        <source>With --new-form: writes the design to &lt;FILE&gt;, which must not exist yet, in place of standard output.</source>
        <translation>Mit --new-form: schreibt den Entwurf in &lt;FILE&gt;, die noch nicht existieren darf, anstatt auf die Standardausgabe.</translation>
    </message>
    <message>
        <source>With --new-form: the database alias, such as TEST_DB.</source>
        <translation>Mit --new-form: der Datenbank-Alias, etwa TEST_DB.</translation>
    </message>
    <message>
        <source>With --new-form: the table, such as Table1.</source>
        <translation>Mit --new-form: die Tabelle, etwa Table1.</translation>
    </message>
    <message>
        <source>--form and --new-form do not go together.</source>
        <translation>--form und --new-form passen nicht zusammen.</translation>
    </message>
    <message>
        <source>--new-form takes a database alias and a table, as in --new-form TEST_DB Table1.</source>
        <translation>--new-form nimmt einen Datenbank-Alias und eine Tabelle, wie in --new-form TEST_DB Table1.</translation>
    </message>
    <message>
        <source>--output goes with --new-form.</source>
        <translation>--output gehört zu --new-form.</translation>
    </message>
    <message>
        <source>--output needs a file name.</source>
        <translation>--output braucht einen Dateinamen.</translation>
    </message>
    <message>
        <source>--form needs a file name.</source>
        <translation>--form braucht einen Dateinamen.</translation>
    </message>
    <message>
        <source>cannot write %1: %2 (the design was not written; remove the file or name another)</source>
        <translation>kann %1 nicht schreiben: %2 (der Entwurf wurde nicht geschrieben; entfernen Sie die Datei oder nennen Sie eine andere)</translation>
    </message>
    <message>
        <source>cannot write %1: %2</source>
        <translation>kann %1 nicht schreiben: %2</translation>
    </message>
    <message>
        <source>Two record editors on the table Table1 of the database alias TEST_DB; with
--form, the record editor of a design file; with --new-form, the design of a
record editor for any table, written from its schema.
The alias file, the environment and the exit status are described in vornikp(1).</source>
        <translation>Zwei Datensatz-Editoren für die Tabelle Table1 des Datenbank-Alias TEST_DB; mit
--form der Datensatz-Editor einer Entwurfsdatei; mit --new-form der Entwurf
eines Datensatz-Editors für eine beliebige Tabelle, aus ihrem Schema geschrieben.
Die Alias-Datei, die Umgebung und der Exit-Status sind in vornikp(1) beschrieben.</translation>
    </message>
    <message>
        <source>vornikp: no display found (neither DISPLAY nor WAYLAND_DISPLAY is set).
Run it under a virtual X server: xvfb-run -a %1
(xvfb-run comes with the package xvfb).
</source>
        <translation>vornikp: keine Anzeige gefunden (weder DISPLAY noch WAYLAND_DISPLAY ist gesetzt).
Starten Sie es unter einem virtuellen X-Server: xvfb-run -a %1
(xvfb-run gehört zum Paket xvfb).
</translation>
    </message>
    <message>
        <source>With --new-form: the list of the editor shows the column &lt;COLUMN&gt;.</source>
        <translation>Mit --new-form: Die Liste des Editors zeigt die Spalte &lt;COLUMN&gt;.</translation>
    </message>
    <message>
        <source>--list goes with --new-form.</source>
        <translation>--list gehört zu --new-form.</translation>
    </message>
    <message>
        <source>--list needs a column.</source>
        <translation>--list braucht eine Spalte.</translation>
    </message>
</context>
<context>
    <name>FilterBox</name>
    <message>
        <source>Filter</source>
        <translation>Filter</translation>
    </message>
    <message>
        <source>%1 of %2</source>
        <translation>%1 von %2</translation>
    </message>
</context>
<context>
    <name>LookupBox</name>
    <message>
        <source>Type to find a row by its name; F2 opens the row.</source>
        <translation>Tippen Sie, um eine Zeile nach ihrem Namen zu finden; F2 öffnet die Zeile.</translation>
    </message>
</context>
<context>
    <name>RowFinders</name>
    <message>
        <source>The list will be filtered once the change is sent or cancelled.</source>
        <translation>Die Liste wird gefiltert, sobald die Änderung gesendet oder verworfen ist.</translation>
    </message>
    <message>
        <source>%1: the table %2 holds no row with the key %3, so the row was not stored.</source>
        <translation>%1: Die Tabelle %2 enthält keine Zeile mit dem Schlüssel %3; die Zeile wurde nicht gespeichert.</translation>
    </message>
    <message>
        <source>%1, the row's name</source>
        <translation>%1, Name der Zeile</translation>
    </message>
</context>
</TS>
